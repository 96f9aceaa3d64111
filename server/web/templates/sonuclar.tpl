{{%AUTOESCAPE context="HTML"}}
{{#KESIK}}<p class="kesik">{{METIN}}</p>{{/KESIK}}
{{#BOS}}<p class="bos">{{METIN}}</p>{{/BOS}}
{{#STOK}}
<a class="satir stok" href="/m/stok/{{NO}}">
<span class="ust"><b class="kod">{{BARKOD}}</b> <span class="durum d{{DURUM}}">{{DURUMYAZI}}</span></span>
<span class="ad">{{ADI}}</span>
{{#MARKA}}<span class="marka">{{MARKA}} {{MODEL}}</span>{{/MARKA}}
<span class="fiyat"><span>Net Fiyatı <b>{{NETFIYAT}}</b></span> <span>KDV Dahil <b>{{KDVDAHIL}}</b></span>{{#INDIRIM}} <span class="ind">İndirim {{INDIRIM}}</span>{{/INDIRIM}}</span>
</a>
{{/STOK}}
