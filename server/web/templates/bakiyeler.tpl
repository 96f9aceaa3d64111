{{%AUTOESCAPE context="HTML"}}
{{#KESIK}}<p class="kesik">{{METIN}}</p>{{/KESIK}}
{{#BOS}}<p class="bos">Sipariş bakiyeniz yok.</p>{{/BOS}}
{{#SATIR}}
<div class="satir">
<div class="ust"><b class="kod">{{BARKOD}}</b> <span>Sipariş No {{SIPARISNO}}</span></div>
<div class="ad">{{STOKADI}}</div>
<div class="tutarlar">
<span>Tarih <b>{{TARIH}}</b></span>
<span>Miktar <b>{{MIKTAR}}</b></span>
<span>Teslim Edilen <b>{{TESLIMEDILEN}}</b></span>
<span>Kalan <b>{{KALAN}}</b></span>
<span>Net Tutar <b>{{NETTUTAR}}</b></span>
</div>
</div>
{{/SATIR}}
