{{%AUTOESCAPE context="HTML"}}
{{#KESIK}}<p class="kesik">{{METIN}}</p>{{/KESIK}}
{{#BOS}}<p class="bos">Sipariş yok.</p>{{/BOS}}
{{#SIPARIS}}
<a class="satir siparis" href="/m/siparis/{{NO}}">
<span class="ust"><b>Sipariş No {{NO}}</b> <span>{{TARIH}}</span></span>
<span class="ad">{{DURUM}}</span>
<span class="tutarlar"><span>Kargo Türü <b>{{KARGO}}</b></span> <span>Teslim <b>{{TESLIM}}</b></span> <span>Tutar <b>{{TUTAR}}</b></span></span>
</a>
{{/SIPARIS}}
