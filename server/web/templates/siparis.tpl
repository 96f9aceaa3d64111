{{%AUTOESCAPE context="HTML"}}
{{#SATIR}}
<div class="satir">
<div class="ust"><b class="kod">{{BARKOD}}</b> <span>{{TARIH}}</span></div>
<div class="ad">{{STOKADI}}</div>
<div class="tutarlar">
<span>Miktar <b>{{MIKTAR}}</b></span>
<span>Birim Fiyat <b>{{BIRIMFIYAT}}</b></span>
<span>İndirim Oran <b>{{INDIRIM}}</b></span>
<span>Net Tutar <b>{{NETTUTAR}}</b></span>
</div>
</div>
{{/SATIR}}
{{>TOPLAMLAR}}
